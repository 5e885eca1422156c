import { describe, expect, it } from "vitest";
import { boldSegments, notesForLanguage, parseReleaseNotes } from "./releaseNotes";

describe("notesForLanguage", () => {
  const both = JSON.stringify({ en: "English notes", zh: "中文说明" });
  it.each([
    [both, "en", "English notes"],
    [both, "zh", "中文说明"],
    [JSON.stringify({ en: "only en" }), "zh", "only en"],
    [JSON.stringify({ zh: "only zh" }), "en", "only zh"],
    [JSON.stringify({ fr: "x" }), "en", ""],
    ['["a","b"]', "en", '["a","b"]'],
    ["Plain **text**\n- item", "zh", "Plain **text**\n- item"],
    ["42", "en", "42"],
    ["", "en", ""],
  ])("%j in %s gives %j", (changelog, lang, expected) => {
    expect(notesForLanguage(changelog, lang)).toBe(expected);
  });
});

describe("parseReleaseNotes", () => {
  it("reads each line kind", () => {
    const notes = ["# Big", "## Medium", "### Small", "- dash", "*star", "12.  numbered", "", "Text with **bold** and **more**", "#nospace", "<b>raw</b>"].join("\n");
    expect(parseReleaseNotes(notes)).toEqual([
      { kind: "h1", text: "Big" },
      { kind: "h2", text: "Medium" },
      { kind: "h3", text: "Small" },
      { kind: "item", segments: [{ text: "dash", bold: false }] },
      { kind: "item", segments: [{ text: "star", bold: false }] },
      { kind: "item", segments: [{ text: "numbered", bold: false }] },
      { kind: "spacer" },
      {
        kind: "paragraph",
        segments: [
          { text: "Text with ", bold: false },
          { text: "bold", bold: true },
          { text: " and ", bold: false },
          { text: "more", bold: true },
        ],
      },
      { kind: "paragraph", segments: [{ text: "#nospace", bold: false }] },
      { kind: "paragraph", segments: [{ text: "<b>raw</b>", bold: false }] },
    ]);
  });

  it("marks bold inside list items too", () => {
    expect(parseReleaseNotes("- **New** mode")).toEqual([{ kind: "item", segments: [{ text: "New", bold: true }, { text: " mode", bold: false }] }]);
  });

  it("gives nothing for empty notes and keeps an unclosed marker as text", () => {
    expect(parseReleaseNotes("")).toEqual([]);
    expect(boldSegments("a **b")).toEqual([{ text: "a **b", bold: false }]);
  });
});
