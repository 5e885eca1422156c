// The animated backdrop behind every view: slow drifting light fields over a
// faint perspective grid. The light fields are pre-blurred gradients moved
// by CSS transforms, so the compositor moves them without repainting.

export function Background() {
  return (
    <div aria-hidden className="pointer-events-none absolute inset-0 overflow-hidden bg-ink-950">
      <div className="ambient-glow ambient-glow-cyan" />
      <div className="ambient-glow ambient-glow-violet" />
      <div
        className="absolute inset-0 opacity-[0.22]"
        style={{
          backgroundImage:
            "linear-gradient(rgba(126,232,255,0.08) 1px, transparent 1px), linear-gradient(90deg, rgba(126,232,255,0.08) 1px, transparent 1px)",
          backgroundSize: "48px 48px",
          maskImage: "radial-gradient(ellipse at 50% 40%, black 20%, transparent 75%)",
        }}
      />
      <div className="absolute inset-0 bg-gradient-to-b from-transparent via-transparent to-ink-950/80" />
    </div>
  );
}
