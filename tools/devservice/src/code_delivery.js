// Where a verification code goes, since the stand-in sends no mail or text messages. The log
// may be a file others can read, so it carries codes only in test mode or when it is the
// terminal of whoever runs the service; otherwise the code goes to an owner-only codes file.
import fs from "node:fs";

const OWNER_ONLY_FILE = 0o600;

function openCodesFile(file) {
  fs.closeSync(fs.openSync(file, "a", OWNER_ONLY_FILE));
  fs.chmodSync(file, OWNER_ONLY_FILE);
}

// codesFile: "" for none. Returns deliver({ channel, target, scene, code }).
export function makeCodeDelivery({ testMode, codesOnTerminal, codesFile, log }) {
  if (codesFile) openCodesFile(codesFile);
  const codesInLog = testMode || codesOnTerminal;
  return ({ channel, target, scene, code }) => {
    const about = `verification code for ${channel} ${target} (${scene})`;
    if (codesFile) {
      try {
        fs.appendFileSync(codesFile, `${about}: ${code}\n`, { mode: OWNER_ONLY_FILE });
      } catch (error) {
        log(`cannot write ${codesFile}: ${error.message}`);
      }
    }
    if (codesInLog) log(`${about}: ${code}`);
    else if (codesFile) log(`${about} written to ${codesFile}`);
    else log(`${about} sent; the log is not a terminal, so start with --codes-file FILE to see codes`);
  };
}
