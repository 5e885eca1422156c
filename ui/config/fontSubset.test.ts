import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { pageGlyphText } from "./fontSubset";

const SOURCE_DIR = fileURLToPath(new URL("../src", import.meta.url));

describe("the glyphs kept in the page's fonts", () => {
  const glyphs = new Set(pageGlyphText(SOURCE_DIR));

  // Names, addresses, release notes and the host's messages reach the page at
  // run time; their Latin letters and punctuation must stay in the page's own
  // fonts instead of dropping to whatever font the system has.
  it.each([..."éÉßüÜöäñçàø…–—«»‘’“”€·×°£¿¡ "])("keeps %j, which text from outside the page may use", (character) => {
    expect(glyphs.has(character)).toBe(true);
  });

  it("keeps every printable ASCII character", () => {
    for (let code = 0x20; code < 0x7f; code++) expect(glyphs.has(String.fromCharCode(code))).toBe(true);
  });
});
