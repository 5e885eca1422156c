// Release notes: a plain text or a JSON object keyed by language, read line
// by line into a few block kinds. Only bold marking (in paragraphs and list
// items) becomes markup; all other text is rendered as text.

export type NoteSegment = { text: string; bold: boolean };

export type NoteBlock =
  | { kind: "h1" | "h2" | "h3"; text: string }
  | { kind: "item"; segments: NoteSegment[] }
  | { kind: "spacer" }
  | { kind: "paragraph"; segments: NoteSegment[] };

export function notesForLanguage(changelog: string | undefined, lang: string): string {
  const text = changelog ?? "";
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return text;
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) return text;
  const byLang = parsed as Record<string, unknown>;
  for (const key of [lang, "en", "zh"]) {
    if (typeof byLang[key] === "string") return byLang[key] as string;
  }
  return "";
}

export function boldSegments(line: string): NoteSegment[] {
  const segments: NoteSegment[] = [];
  const pattern = /\*\*(.+?)\*\*/g;
  let last = 0;
  for (let match = pattern.exec(line); match; match = pattern.exec(line)) {
    if (match.index > last) segments.push({ text: line.slice(last, match.index), bold: false });
    segments.push({ text: match[1], bold: true });
    last = match.index + match[0].length;
  }
  if (last < line.length) segments.push({ text: line.slice(last), bold: false });
  return segments;
}

export function parseReleaseNotes(notes: string): NoteBlock[] {
  if (!notes) return [];
  return notes.split("\n").map((raw): NoteBlock => {
    const line = raw.replace(/\r$/, "");
    if (line.startsWith("### ")) return { kind: "h3", text: line.slice(4) };
    if (line.startsWith("## ")) return { kind: "h2", text: line.slice(3) };
    if (line.startsWith("# ")) return { kind: "h1", text: line.slice(2) };
    const bullet = /^[-*]\s*/.exec(line);
    if (bullet) return { kind: "item", segments: boldSegments(line.slice(bullet[0].length)) };
    const numbered = /^\d+\.\s*/.exec(line);
    if (numbered) return { kind: "item", segments: boldSegments(line.slice(numbered[0].length)) };
    if (line.trim() === "") return { kind: "spacer" };
    return { kind: "paragraph", segments: boldSegments(line) };
  });
}
