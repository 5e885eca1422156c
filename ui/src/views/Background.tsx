// The animated backdrop behind every view: slow drifting light fields over a
// faint perspective grid.

import { m } from "framer-motion";

export function Background() {
  return (
    <div aria-hidden className="pointer-events-none absolute inset-0 overflow-hidden bg-ink-950">
      <m.div
        className="absolute -left-40 -top-40 h-[560px] w-[560px] rounded-full bg-accent-500/20 blur-[120px]"
        animate={{ x: [0, 80, 0], y: [0, 40, 0] }}
        transition={{ duration: 18, repeat: Infinity, ease: "easeInOut" }}
      />
      <m.div
        className="absolute -bottom-48 right-[-120px] h-[620px] w-[620px] rounded-full bg-violet-glow/20 blur-[140px]"
        animate={{ x: [0, -70, 0], y: [0, -50, 0] }}
        transition={{ duration: 22, repeat: Infinity, ease: "easeInOut" }}
      />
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
