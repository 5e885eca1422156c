#!/usr/bin/env node
// Starts the local stand-in of the vendor service. See --help.
import { parseConfig, usageText } from "./config.js";
import { createDevService } from "./server.js";

const parsed = parseConfig(process.argv.slice(2), process.env);
if (parsed.help) {
  console.log(usageText());
  process.exit(0);
}
if (parsed.error) {
  console.error(`quellix-devservice: ${parsed.error}\n${usageText()}`);
  process.exit(2);
}
// Codes may be printed where only the person who started the service sees them.
const config = { ...parsed.config, codesOnTerminal: Boolean(process.stdout.isTTY) };
let service;
try {
  service = createDevService(config);
} catch (error) {
  console.error(`quellix-devservice: cannot open the store in ${config.dataDir}: ${error.message}`);
  process.exit(1);
}
try {
  const { url } = await service.listen();
  console.log(`[devservice] listening on ${url} (API ${url}/api/v1, releases ${url}/releases/)`);
  console.log(`[devservice] data ${config.dataDir}, releases folder ${config.releasesDir}`);
  if (config.testMode) console.log("[devservice] test mode: developer endpoints under /api/v1/dev");
  if (config.codesFile) console.log(`[devservice] verification codes go to ${config.codesFile}`);
  const active = [];
  if (config.throttleBytesPerSecond > 0) active.push(`throttle ${config.throttleBytesPerSecond} B/s`);
  if (config.cutAfterBytes >= 0) active.push(`cut after ${config.cutAfterBytes} bytes (${config.cutCount || "every"} transfer(s))`);
  if (config.corruptDelta) active.push(`corrupt delta (${config.corruptDelta})`);
  if (active.length > 0) console.log(`[devservice] switches: ${active.join(", ")}`);
} catch (error) {
  console.error(`quellix-devservice: cannot listen on ${config.host}:${config.port}: ${error.message}`);
  service.store.close();
  process.exit(1);
}

let stopping = false;
function stop(signal) {
  if (stopping) return;
  stopping = true;
  console.log(`[devservice] ${signal}: stopping`);
  service.close().then(() => process.exit(0));
}
process.on("SIGINT", () => stop("SIGINT"));
process.on("SIGTERM", () => stop("SIGTERM"));
