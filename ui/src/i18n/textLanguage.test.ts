import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { FIXED_TEXT_LANGUAGE, languageOfText, textLanguage } from "./language";
import { EN_TEXTS, ZH_TEXTS } from "./tables";

const SRC = join(__dirname, "..");

function viewSources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return viewSources(path);
    return entry.name.endsWith(".tsx") ? [path] : [];
  });
}

describe("texts fixed in one language", () => {
  it.each(Object.entries(FIXED_TEXT_LANGUAGE))("%s reads the same in both tables", (key) => {
    expect(EN_TEXTS[key]).toBeDefined();
    expect(ZH_TEXTS[key]).toBe(EN_TEXTS[key]);
  });

  it.each([
    ["banner.mandatory_engine", "en", "zh"],
    ["status.engine_running", "zh", "en"],
    ["btn.lang", "zh", "en"],
    ["btn.lang_switch", "en", "zh"],
    ["btn.launch", "zh", "zh"],
    ["btn.launch", "en", "en"],
  ] as const)("%s on a %s page is in %s", (key, page, expected) => {
    expect(textLanguage(key, page)).toBe(expected);
  });
});

describe("languageOfText", () => {
  it.each([
    ["CDN 版本配置获取失败 (fetch failed)，请检查 CDN 服务状态。", "zh"],
    ["Download failed or incomplete. Size mismatch.", "en"],
    ["硬件检测超时，请重启程序后再试。", "zh"],
  ] as const)("%s is %s", (text, lang) => {
    expect(languageOfText(text)).toBe(lang);
  });
});

describe("views", () => {
  // Literal text in markup would bypass the tables (and the language switch).
  it.each(viewSources(SRC).map((path) => [path.slice(SRC.length + 1), path]))("%s shows no literal text", (_name, path) => {
    const source = readFileSync(path, "utf8")
      .replace(/\/\/.*$/gm, "")
      .replace(/\{\/\*[\s\S]*?\*\/\}/g, "");
    const jsxText = [...source.matchAll(/[^=\s-]>([^<>{}();=&|]*[A-Za-z\u4e00-\u9fff][^<>{}();=&|]*)</g)].map((m) => m[1].trim());
    const literalProps = [...source.matchAll(/\b(?:title|aria-label|placeholder|alt)="([^"]+)"/g)].map((m) => m[1]);
    const literalTitles = [...source.matchAll(/\? "([A-Z][^"]*[a-z][^"]*)"/g)].map((m) => m[1]);
    expect([...jsxText, ...literalProps, ...literalTitles]).toEqual([]);
  });
});
