// The releases folder: "version.json" (a JSON array of release records) and the packages it
// points at. Record URLs may be absolute or relative to the /releases/ address.
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { damageZip } from "./zip_damage.js";

export const RELEASE_LIST_NAME = "version.json";

function isAbsoluteUrl(text) {
  return /^[a-z][a-z0-9+.-]*:/i.test(text);
}

// The path below the releases folder that a relative record URL names, or null.
function relativeFileOf(url) {
  if (typeof url !== "string" || url === "" || isAbsoluteUrl(url)) return null;
  return url.replace(/^\/+/, "").replace(/^releases\//, "");
}

export class ReleaseCatalog {
  // switches: the live switch object; its corruptDelta is read on every call.
  constructor({ releasesDir, switches, log }) {
    this.releasesDir = path.resolve(releasesDir);
    this.switches = switches;
    this.log = log;
    this.damaged = new Map();
  }

  // The file below the releases folder that a URL path (already without "/releases/") names, or
  // null when the path climbs out of the folder, through a link or otherwise.
  resolve(relative) {
    if (relative.includes("\0")) return null;
    const segments = relative.split(/[\\/]/);
    if (segments.some((s) => s === "..")) return null;
    const candidate = path.resolve(this.releasesDir, relative);
    let real;
    let root;
    try {
      real = fs.realpathSync(candidate);
      root = fs.realpathSync(this.releasesDir);
    } catch {
      return null;
    }
    if (real !== root && !real.startsWith(root + path.sep)) return null;
    return real;
  }

  // Returns { records } (the array as stored) or { error }.
  readStoredRecords() {
    let text;
    try {
      text = fs.readFileSync(path.join(this.releasesDir, RELEASE_LIST_NAME), "utf8");
    } catch {
      return { error: "No release list" };
    }
    try {
      const records = JSON.parse(text);
      if (!Array.isArray(records)) return { error: "Release list is not an array" };
      return { records };
    } catch {
      return { error: "Release list is not valid JSON" };
    }
  }

  // Absolute files of the delta packages that the list points at.
  deltaFiles(records) {
    const files = new Set();
    for (const record of records) {
      const relative = record && relativeFileOf(record.deltaDownloadUrl);
      const file = relative && this.resolve(relative);
      if (file) files.add(file);
    }
    return files;
  }

  // The damaged bytes of a delta package, made once per file version.
  damagedBytes(file) {
    const stat = fs.statSync(file);
    const key = `${file}\n${stat.size}\n${stat.mtimeMs}`;
    if (!this.damaged.has(key)) {
      const bytes = damageZip(fs.readFileSync(file));
      if (!bytes) this.log(`corrupt-delta: ${file} is not a readable zip; served as it is`);
      this.damaged.set(key, bytes);
    }
    return this.damaged.get(key);
  }

  // The records as clients see them: in "extract" corruption mode the delta members describe the
  // damaged bytes, so that the download verifies and the installation is what fails.
  effectiveRecords() {
    const stored = this.readStoredRecords();
    if (stored.error || this.switches.corruptDelta !== "extract") return stored;
    const records = stored.records.map((record) => {
      const relative = record && relativeFileOf(record.deltaDownloadUrl);
      const file = relative && this.resolve(relative);
      const bytes = file && this.damagedBytes(file);
      if (!bytes) return record;
      return {
        ...record,
        deltaChecksumSha256: crypto.createHash("sha256").update(bytes).digest("hex"),
        deltaSizeBytes: bytes.length,
      };
    });
    return { records };
  }

  // What to send for a file: { buffer } for bytes made here, { file, size } for a file as stored.
  contentOf(file) {
    if (path.basename(file) === RELEASE_LIST_NAME && path.dirname(file) === fs.realpathSync(this.releasesDir)) {
      const effective = this.effectiveRecords();
      if (!effective.error && this.switches.corruptDelta === "extract") {
        return { buffer: Buffer.from(JSON.stringify(effective.records, null, 2) + "\n") };
      }
    } else if (this.switches.corruptDelta) {
      const stored = this.readStoredRecords();
      if (!stored.error && this.deltaFiles(stored.records).has(file)) {
        const bytes = this.damagedBytes(file);
        if (bytes) return { buffer: bytes };
      }
    }
    return { file, size: fs.statSync(file).size };
  }

  // The absolute download address of a record's full or delta package, or null.
  downloadUrlOf(record, isDelta, publicUrl) {
    const url = isDelta ? record.deltaDownloadUrl : record.downloadUrl;
    if (typeof url !== "string" || url === "") return null;
    if (isAbsoluteUrl(url)) return url;
    const relative = relativeFileOf(url);
    return `${publicUrl}/releases/${relative.split("/").map(encodeURIComponent).join("/")}`;
  }
}
