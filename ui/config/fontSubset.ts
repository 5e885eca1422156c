// The page inlines its fonts, so every glyph it carries costs bytes in the one
// file. The build keeps only the glyphs the page can show: printable ASCII
// (what a user types into the fields) and every other character written in the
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

export function printableAscii(): string {
  let text = "";
  for (let code = 0x20; code < 0x7f; code++) text += String.fromCharCode(code);
  return text;
}

// Distinct characters of `texts` plus printable ASCII, in code point order.
export function glyphText(texts: string[]): string {
  const characters = new Set<string>(printableAscii());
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
