// Names of this machine's loopback interface, as they appear in listen addresses, Host headers
// and origins.
import net from "node:net";

const LOOPBACK_NAMES = new Set(["localhost", "::1", "[::1]"]);

export function isLoopbackName(name) {
  if (typeof name !== "string") return false;
  const lower = name.toLowerCase();
  if (LOOPBACK_NAMES.has(lower)) return true;
  return net.isIPv4(lower) && lower.startsWith("127.");
}

// The host name of a Host header ("name", "name:port", "[v6]:port"); null when it is not one.
export function hostNameOf(hostHeader) {
  if (typeof hostHeader !== "string" || hostHeader === "") return null;
  try {
    const url = new URL(`http://${hostHeader}`);
    if (url.username || url.password || url.pathname !== "/" || url.search || url.hash) return null;
    return url.hostname;
  } catch {
    return null;
  }
}
