// The service's persistent store: accounts, verification codes, download reports, telemetry and
// the token-signing secret, in one SQLite file so that they survive restarts.
import fs from "node:fs";
import path from "node:path";
import Database from "better-sqlite3";

const SCHEMA = `
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account TEXT NOT NULL UNIQUE,
  channel TEXT NOT NULL,
  password_hash TEXT,
  token_version INTEGER NOT NULL DEFAULT 0,
  banned INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS verification_codes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  channel TEXT NOT NULL,
  target TEXT NOT NULL,
  scene TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  failed_attempts INTEGER NOT NULL DEFAULT 0,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS verification_codes_target ON verification_codes (target, created_at);
CREATE TABLE IF NOT EXISTS download_reports (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id INTEGER NOT NULL,
  version_id TEXT NOT NULL,
  device_fingerprint TEXT NOT NULL,
  result TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS telemetry (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id INTEGER NOT NULL,
  device_fingerprint TEXT NOT NULL,
  record TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
`;

function accountFromRow(row) {
  if (!row) return null;
  return {
    id: row.id,
    account: row.account,
    channel: row.channel,
    passwordHash: row.password_hash,
    tokenVersion: row.token_version,
    banned: row.banned !== 0,
    createdAt: row.created_at,
  };
}

const OWNER_ONLY_FOLDER = 0o700;
const OWNER_ONLY_FILE = 0o600;

// The store holds the token-signing secret: on a shared machine nobody else may read the folder
// or the database. SQLite gives its journal files the database file's mode, so creating the
// database owner-only covers them; files of an older run are tightened as well.
function makeOwnerOnly(dataDir, file) {
  fs.mkdirSync(dataDir, { recursive: true, mode: OWNER_ONLY_FOLDER });
  fs.chmodSync(dataDir, OWNER_ONLY_FOLDER);
  fs.closeSync(fs.openSync(file, "a", OWNER_ONLY_FILE));
  for (const name of [file, `${file}-wal`, `${file}-shm`, `${file}-journal`]) {
    if (fs.existsSync(name)) fs.chmodSync(name, OWNER_ONLY_FILE);
  }
}

export class Store {
  // dataDir: folder of the database file, created when missing; ":memory:" keeps nothing.
  constructor(dataDir) {
    let file = ":memory:";
    if (dataDir !== ":memory:") {
      file = path.join(dataDir, "devservice.sqlite3");
      makeOwnerOnly(dataDir, file);
    }
    this.db = new Database(file);
    this.db.pragma("journal_mode = WAL");
    this.db.pragma("foreign_keys = ON");
    this.db.exec(SCHEMA);
  }

  close() {
    this.db.close();
  }

  getSetting(key) {
    const row = this.db.prepare("SELECT value FROM settings WHERE key = ?").get(key);
    return row ? row.value : null;
  }

  // Stores the value unless the key has one already; returns the value in force.
  getOrCreateSetting(key, makeValue) {
    const existing = this.getSetting(key);
    if (existing !== null) return existing;
    this.db.prepare("INSERT OR IGNORE INTO settings (key, value) VALUES (?, ?)").run(key, makeValue());
    return this.getSetting(key);
  }

  findAccount(account) {
    return accountFromRow(this.db.prepare("SELECT * FROM accounts WHERE account = ?").get(account));
  }

  findAccountById(id) {
    return accountFromRow(this.db.prepare("SELECT * FROM accounts WHERE id = ?").get(id));
  }

  // Returns the new account, or null when the account text is taken.
  createAccount({ account, channel, passwordHash, now }) {
    const result = this.db
      .prepare(
        "INSERT OR IGNORE INTO accounts (account, channel, password_hash, created_at) VALUES (?, ?, ?, ?)",
      )
      .run(account, channel, passwordHash, now);
    return result.changes === 1 ? this.findAccountById(result.lastInsertRowid) : null;
  }

  // A new password also ends every sign-in made with the old one.
  setPassword(id, passwordHash) {
    this.db
      .prepare(
        "UPDATE accounts SET password_hash = ?, token_version = token_version + 1 WHERE id = ?",
      )
      .run(passwordHash, id);
  }

  setBanned(account, banned) {
    return this.db.prepare("UPDATE accounts SET banned = ? WHERE account = ?").run(banned ? 1 : 0, account)
      .changes === 1;
  }

  addVerificationCode({ channel, target, scene, codeHash, now, expiresAt }) {
    // A new code replaces the earlier ones of the same target and scene.
    const insert = this.db.transaction(() => {
      this.db
        .prepare("UPDATE verification_codes SET used = 1 WHERE target = ? AND scene = ? AND used = 0")
        .run(target, scene);
      this.db
        .prepare(
          "INSERT INTO verification_codes (channel, target, scene, code_hash, created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?)",
        )
        .run(channel, target, scene, codeHash, now, expiresAt);
    });
    insert();
  }

  latestCodeTime(target) {
    const row = this.db
      .prepare("SELECT MAX(created_at) AS t FROM verification_codes WHERE target = ?")
      .get(target);
    return row && row.t !== null ? row.t : null;
  }

  countCodesSince(target, since) {
    return this.db
      .prepare("SELECT COUNT(*) AS n FROM verification_codes WHERE target = ? AND created_at >= ?")
      .get(target, since).n;
  }

  // The live code of a target and scene: not used, not expired.
  activeCode(target, scene, now) {
    const row = this.db
      .prepare(
        "SELECT * FROM verification_codes WHERE target = ? AND scene = ? AND used = 0 AND expires_at > ? ORDER BY id DESC LIMIT 1",
      )
      .get(target, scene, now);
    if (!row) return null;
    return { id: row.id, codeHash: row.code_hash, failedAttempts: row.failed_attempts };
  }

  markCodeUsed(id) {
    this.db.prepare("UPDATE verification_codes SET used = 1 WHERE id = ?").run(id);
  }

  // Counts a wrong guess; a code that has had too many is spent.
  recordWrongCode(id, maxAttempts) {
    this.db
      .prepare(
        "UPDATE verification_codes SET failed_attempts = failed_attempts + 1, used = CASE WHEN failed_attempts + 1 >= ? THEN 1 ELSE used END WHERE id = ?",
      )
      .run(maxAttempts, id);
  }

  addDownloadReport({ accountId, versionId, deviceFingerprint, result, now }) {
    this.db
      .prepare(
        "INSERT INTO download_reports (account_id, version_id, device_fingerprint, result, created_at) VALUES (?, ?, ?, ?, ?)",
      )
      .run(accountId, versionId, deviceFingerprint, result, now);
  }

  downloadReports() {
    return this.db
      .prepare(
        "SELECT account_id AS accountId, version_id AS versionId, device_fingerprint AS deviceFingerprint, result, created_at AS createdAt FROM download_reports ORDER BY id",
      )
      .all();
  }

  addTelemetry({ accountId, deviceFingerprint, record, now }) {
    this.db
      .prepare(
        "INSERT INTO telemetry (account_id, device_fingerprint, record, created_at) VALUES (?, ?, ?, ?)",
      )
      .run(accountId, deviceFingerprint, JSON.stringify(record), now);
  }

  telemetryRecords() {
    return this.db
      .prepare(
        "SELECT account_id AS accountId, device_fingerprint AS deviceFingerprint, record, created_at AS createdAt FROM telemetry ORDER BY id",
      )
      .all()
      .map((row) => ({ ...row, record: JSON.parse(row.record) }));
  }
}
