// Release notes rendered from parsed blocks. Text goes in as text nodes, so
// markup in the notes is shown escaped; only bold marking becomes <strong>.

import { parseReleaseNotes, type NoteSegment } from "../update/releaseNotes";

function Segments({ segments }: { segments: NoteSegment[] }) {
  return (
    <>
      {segments.map((segment, i) =>
        segment.bold ? (
          <strong key={i} className="font-semibold text-white">
            {segment.text}
          </strong>
        ) : (
          <span key={i}>{segment.text}</span>
        ),
      )}
    </>
  );
}

export function ReleaseNotes({ notes }: { notes: string }) {
  const blocks = parseReleaseNotes(notes);
  return (
    <div data-testid="release-notes" className="space-y-1.5 text-sm leading-relaxed text-slate-300">
      {blocks.map((block, index) => {
        switch (block.kind) {
          case "h1":
            return <h4 key={index} className="pt-1 font-display text-lg font-bold text-white">{block.text}</h4>;
          case "h2":
            return <h5 key={index} className="pt-1 font-display text-base font-bold text-white">{block.text}</h5>;
          case "h3":
            return <h6 key={index} className="pt-1 text-sm font-semibold text-accent-300">{block.text}</h6>;
          case "item":
            return (
              <p key={index} className="flex gap-2 pl-1">
                <span aria-hidden className="mt-[9px] h-1 w-1 shrink-0 rounded-full bg-accent-400" />
                <span>
                  <Segments segments={block.segments} />
                </span>
              </p>
            );
          case "spacer":
            return <div key={index} className="h-2" />;
          case "paragraph":
            return (
              <p key={index}>
                <Segments segments={block.segments} />
              </p>
            );
        }
      })}
    </div>
  );
}
