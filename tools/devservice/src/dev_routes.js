// /dev/*: developer endpoints for tests and demos. They exist only in test mode.

const SWITCH_NAMES = ["throttleBytesPerSecond", "cutAfterBytes", "cutCount", "corruptDelta"];

function validSwitch(name, value) {
  if (name === "corruptDelta") return value === "" || value === "extract" || value === "digest";
  if (name === "cutAfterBytes") return Number.isSafeInteger(value) && value >= -1;
  return Number.isSafeInteger(value) && value >= 0;
}

export function devRoutes({ store, codes, switches }) {
  async function verificationCode({ query }) {
    const target = query.get("target") || "";
    const scene = query.get("scene") || "";
    const code = codes.lastPlainCode(target, scene);
    if (!code) return { status: 404, body: { success: false, error: "No code sent" } };
    return { status: 200, body: { success: true, code } };
  }

  async function ban({ body }) {
    const changed = store.setBanned(String(body.account || ""), body.banned !== false);
    return changed
      ? { status: 200, body: { success: true } }
      : { status: 404, body: { success: false, error: "No such account" } };
  }

  async function records() {
    return {
      status: 200,
      body: { success: true, downloadReports: store.downloadReports(), telemetry: store.telemetryRecords() },
    };
  }

  function currentSwitches() {
    return Object.fromEntries(SWITCH_NAMES.map((name) => [name, switches[name]]));
  }

  async function getSwitches() {
    return { status: 200, body: { success: true, switches: currentSwitches() } };
  }

  async function putSwitches({ body }) {
    for (const [name, value] of Object.entries(body)) {
      if (!SWITCH_NAMES.includes(name) || !validSwitch(name, value)) {
        return { status: 400, body: { success: false, error: `Bad switch ${name}` } };
      }
    }
    Object.assign(switches, body);
    switches.cutsDone = 0;
    return { status: 200, body: { success: true, switches: currentSwitches() } };
  }

  return {
    "GET /dev/verification-code": verificationCode,
    "POST /dev/ban": ban,
    "GET /dev/records": records,
    "GET /dev/switches": getSwitches,
    "PUT /dev/switches": putSwitches,
  };
}
