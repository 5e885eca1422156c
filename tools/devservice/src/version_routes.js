// /version/* and /telemetry/*: download addresses, download reports and telemetry, for signed-in
// users only.
import { isNonEmptyString } from "./validation.js";

const fail = (status, error) => ({ status, body: { success: false, error } });
const MAX_FINGERPRINT_LENGTH = 256;

function fingerprintOf(value) {
  return isNonEmptyString(value) ? value.slice(0, MAX_FINGERPRINT_LENGTH) : "unknown-device";
}

export function versionRoutes({ store, tokens, catalog, publicUrl }) {
  function signedIn(req) {
    const auth = tokens.authenticate(req);
    return auth.error ? { denied: fail(401, auth.error) } : { account: auth.account };
  }

  async function downloadUrl({ req, body }) {
    const { denied } = signedIn(req);
    if (denied) return denied;
    const { versionId, checksumSha256, isDelta } = body;
    if (versionId === undefined || versionId === null || versionId === "") {
      return fail(400, "Missing versionId");
    }
    const list = catalog.effectiveRecords();
    if (list.error) return fail(503, list.error);
    const record = list.records.find((r) => r && String(r.id) === String(versionId));
    if (!record || record.status !== "active") return fail(404, "Unknown versionId");
    const delta = isDelta === true;
    const url = catalog.downloadUrlOf(record, delta, publicUrl());
    if (!url) return fail(404, delta ? "No delta package for this release" : "No package for this release");
    const expected = delta ? record.deltaChecksumSha256 || record.checksumSha256 : record.checksumSha256;
    if (
      isNonEmptyString(checksumSha256) &&
      isNonEmptyString(expected) &&
      checksumSha256.toLowerCase() !== expected.toLowerCase()
    ) {
      return fail(409, "Checksum does not match the release");
    }
    return { status: 200, body: { success: true, downloadUrl: url } };
  }

  async function report({ req, body, now }) {
    const { denied, account } = signedIn(req);
    if (denied) return denied;
    const { versionId, result } = body;
    if (versionId === undefined || versionId === null || versionId === "") {
      return fail(400, "Missing versionId");
    }
    if (result !== "success" && result !== "failed") return fail(400, 'result must be "success" or "failed"');
    store.addDownloadReport({
      accountId: account.id,
      versionId: String(versionId),
      deviceFingerprint: fingerprintOf(body.deviceFingerprint),
      result,
      now: now(),
    });
    return { status: 200, body: { success: true } };
  }

  async function telemetry({ req, body, now }) {
    const { denied, account } = signedIn(req);
    if (denied) return denied;
    store.addTelemetry({
      accountId: account.id,
      deviceFingerprint: fingerprintOf(body.deviceFingerprint),
      record: body,
      now: now(),
    });
    return { status: 200, body: { success: true } };
  }

  return {
    "POST /version/download-url": downloadUrl,
    "POST /version/download/report": report,
    "POST /telemetry/upload": telemetry,
  };
}
