// Writes a response body in chunks, honouring the throttle and cut switches. The clock and the
// sleeper are injected so that tests can check the pacing without waiting for it.
import fs from "node:fs";

const CHUNK_BYTES = 64 * 1024;

async function* bufferChunks(buffer, start, end, chunkBytes) {
  for (let at = start; at <= end; at += chunkBytes) {
    yield buffer.subarray(at, Math.min(end + 1, at + chunkBytes));
  }
}

function fileChunks(file, start, end, chunkBytes) {
  return fs.createReadStream(file, { start, end, highWaterMark: chunkBytes });
}

// Resolves true when the chunk was handed to the socket, false when the response closed first.
function writeChunk(res, chunk) {
  return new Promise((resolve) => {
    if (res.destroyed) {
      resolve(false);
      return;
    }
    const onClose = () => resolve(false);
    res.once("close", onClose);
    res.write(chunk, (error) => {
      res.off("close", onClose);
      resolve(!error);
    });
  });
}

// content: { buffer } or { file }; start..end inclusive. Options: bytesPerSecond (0: no limit),
// cutAfter (-1: never; else drop the connection after that many body bytes), now(), sleep(ms).
// Resolves "complete", "cut" or "aborted".
export async function sendBody(res, content, start, end, options) {
  const { bytesPerSecond = 0, cutAfter = -1, now, sleep } = options;
  // Smaller chunks under a throttle keep the pace even (about ten writes per second).
  const chunkBytes =
    bytesPerSecond > 0 ? Math.max(1, Math.min(CHUNK_BYTES, Math.floor(bytesPerSecond / 10))) : CHUNK_BYTES;
  const source =
    end < start
      ? []
      : content.buffer
        ? bufferChunks(content.buffer, start, end, chunkBytes)
        : fileChunks(content.file, start, end, chunkBytes);
  const startedAt = now();
  let sent = 0;
  try {
    for await (let chunk of source) {
      if (cutAfter >= 0 && sent + chunk.length > cutAfter) chunk = chunk.subarray(0, cutAfter - sent);
      if (chunk.length > 0 && !(await writeChunk(res, chunk))) return "aborted";
      sent += chunk.length;
      if (cutAfter >= 0 && sent >= cutAfter) {
        res.destroy();
        return "cut";
      }
      if (bytesPerSecond > 0) {
        const due = startedAt + (sent * 1000) / bytesPerSecond;
        const wait = due - now();
        if (wait > 0) await sleep(wait);
      }
    }
  } catch {
    res.destroy();
    return "aborted";
  }
  res.end();
  return "complete";
}
