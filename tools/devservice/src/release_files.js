// GET and HEAD of /releases/*: the release list and the packages, with byte ranges.
import fs from "node:fs";
import path from "node:path";
import { parseRange } from "./byte_range.js";
import { sendBody } from "./transfer.js";
import { sendError } from "./http_util.js";
import { RELEASE_LIST_NAME } from "./release_catalog.js";

const CONTENT_TYPES = {
  ".json": "application/json; charset=utf-8",
  ".zip": "application/zip",
  ".txt": "text/plain; charset=utf-8",
};

// switches: { throttleBytesPerSecond, cutAfterBytes, cutCount, cutsDone, corruptDelta }, live.
export function makeReleaseFileHandler({ catalog, switches, now, sleep, log }) {
  return async function serveReleaseFile(req, res, relative) {
    if (req.method !== "GET" && req.method !== "HEAD") {
      res.setHeader("Allow", "GET, HEAD");
      sendError(res, 405, "Method not allowed");
      return;
    }
    const file = catalog.resolve(relative);
    let stat = null;
    try {
      stat = file && fs.statSync(file);
    } catch {
      stat = null;
    }
    if (!stat || !stat.isFile()) {
      sendError(res, 404, "Not found");
      return;
    }
    const content = catalog.contentOf(file);
    const size = content.buffer ? content.buffer.length : content.size;
    const isReleaseList = path.basename(file) === RELEASE_LIST_NAME;
    res.setHeader("Content-Type", CONTENT_TYPES[path.extname(file).toLowerCase()] || "application/octet-stream");
    res.setHeader("Accept-Ranges", "bytes");
    res.setHeader("Last-Modified", stat.mtime.toUTCString());
    res.setHeader("Cache-Control", isReleaseList ? "no-store" : "no-cache");

    const range = parseRange(req.headers.range, size);
    if (range.kind === "unsatisfiable") {
      res.writeHead(416, { "Content-Range": `bytes */${size}`, "Content-Length": 0 });
      res.end();
      return;
    }
    const start = range.kind === "partial" ? range.start : 0;
    const end = range.kind === "partial" ? range.end : size - 1;
    const headers = { "Content-Length": end - start + 1 };
    if (range.kind === "partial") headers["Content-Range"] = `bytes ${start}-${end}/${size}`;
    res.writeHead(range.kind === "partial" ? 206 : 200, headers);
    if (req.method === "HEAD") {
      res.end();
      return;
    }

    // The switches act on packages only; the release list always arrives whole and at once.
    let cutAfter = -1;
    if (!isReleaseList && switches.cutAfterBytes >= 0 && end - start + 1 > switches.cutAfterBytes) {
      if (switches.cutCount === 0 || switches.cutsDone < switches.cutCount) {
        switches.cutsDone += 1;
        cutAfter = switches.cutAfterBytes;
      }
    }
    const outcome = await sendBody(res, content, start, end, {
      bytesPerSecond: isReleaseList ? 0 : switches.throttleBytesPerSecond,
      cutAfter,
      now,
      sleep,
    });
    if (outcome !== "complete") log(`transfer of ${relative} ${outcome} (bytes ${start}-${end})`);
  };
}
