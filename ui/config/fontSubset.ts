// The page inlines its fonts, so every glyph it carries costs bytes in the one
// file. The build keeps the glyphs the page can show: every character the Latin
// font files were cut for (text from outside the page, such as what a user
// types, names and addresses from the server, release notes and the host's
// messages, may use any of them) and every other character written in the
// page's sources, the text tables of both languages included. Characters the
// fonts do not have (Chinese) fall back to the system's fonts as before.

import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import subsetFont from "subset-font";
import type { Plugin } from "vite";

const SOURCE_FILE = /\.(ts|tsx|css)$/;
const TEST_FILE = /\.test\.tsx?$/;

function sourceFiles(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return SOURCE_FILE.test(name) && !TEST_FILE.test(name) ? [path] : [];
  });
}

// The characters the Latin font files cover (the range their style sheets
// declare), control characters left out: Basic Latin, Latin-1, the general
// punctuation block and a few signs and combining marks.
const LATIN_FONT_RANGES: ReadonlyArray<readonly [number, number]> = [
  [0x20, 0x7e],
  [0xa0, 0xff],
  [0x131, 0x131],
  [0x152, 0x153],
  [0x2bb, 0x2bc],
  [0x2c6, 0x2c6],
  [0x2da, 0x2da],
  [0x2dc, 0x2dc],
  [0x304, 0x304],
  [0x308, 0x308],
  [0x329, 0x329],
  [0x2000, 0x206f],
  [0x20ac, 0x20ac],
  [0x2122, 0x2122],
  [0x2191, 0x2191],
  [0x2193, 0x2193],
  [0x2212, 0x2212],
  [0x2215, 0x2215],
  [0xfffd, 0xfffd],
];

export function latinFontText(): string {
  let text = "";
  for (const [first, last] of LATIN_FONT_RANGES) for (let code = first; code <= last; code++) text += String.fromCodePoint(code);
  return text;
}

// Distinct characters of `texts` plus those of the Latin font files, in code point order.
export function glyphText(texts: string[]): string {
  const characters = new Set<string>(latinFontText());
  for (const text of texts) for (const character of text) if (character >= " ") characters.add(character);
  return [...characters].sort((a, b) => a.codePointAt(0)! - b.codePointAt(0)!).join("");
}

export function pageGlyphText(sourceDir: string): string {
  return glyphText(sourceFiles(sourceDir).map((path) => readFileSync(path, "utf8")));
}

// The OpenType features a browser applies by itself to horizontal Latin text. The
// fonts' optional sets (stylistic alternates, fractions, case forms) pull in
// many glyphs the page never asks for.
const DEFAULT_FEATURES = ["kern", "liga", "clig", "calt", "ccmp", "locl", "mark", "mkmk", "rlig", "rclt", "curs", "dist"];

const INLINE_WOFF2 = /data:font\/woff2;base64,([A-Za-z0-9+/=]+)/g;

export async function subsetInlineFonts(text: string, glyphs: string): Promise<string> {
  const fonts = [...new Set([...text.matchAll(INLINE_WOFF2)].map((match) => match[1]))];
  const subsets = new Map<string, string>();
  for (const font of fonts) {
    const subset = await subsetFont(Buffer.from(font, "base64"), glyphs, { targetFormat: "woff2", keepFeatures: DEFAULT_FEATURES });
    subsets.set(font, subset.toString("base64"));
  }
  return text.replace(INLINE_WOFF2, (_whole, font: string) => `data:font/woff2;base64,${subsets.get(font)}`);
}

// Runs before the single-file plugin inlines the stylesheet into the document.
export function fontSubsetPlugin(sourceDir: string): Plugin {
  return {
    name: "quellix-font-subset",
    apply: "build",
    enforce: "post",
    async generateBundle(_options, bundle) {
      const glyphs = pageGlyphText(sourceDir);
      for (const output of Object.values(bundle)) {
        if (output.type !== "asset" || !/\.(css|html)$/.test(output.fileName)) continue;
        const text = typeof output.source === "string" ? output.source : new TextDecoder().decode(output.source);
        if (text.includes("data:font/woff2")) output.source = await subsetInlineFonts(text, glyphs);
      }
    },
  };
}
