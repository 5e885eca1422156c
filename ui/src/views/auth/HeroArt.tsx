// The sign-in picture: two offset wireframe solids (the stereo pair) drawn
// as inline SVG so the page stays one small file.

function Solid({ dx, color }: { dx: number; color: string }) {
  return (
    <g transform={`translate(${dx} 0)`} stroke={color} strokeWidth="1.4" fill="none" strokeLinejoin="round">
      <polygon points="200,60 320,130 320,270 200,340 80,270 80,130" />
      <polyline points="80,130 200,200 320,130" />
      <line x1="200" y1="200" x2="200" y2="340" />
      <polygon points="200,110 275,155 275,245 200,290 125,245 125,155" opacity="0.5" />
    </g>
  );
}

// The stereo pair alone, for views that want the mark without the backdrop.
export function StereoMark({ className }: { className?: string }) {
  return (
    <svg aria-hidden viewBox="0 0 400 400" className={`ambient-sway ${className ?? ""}`}>
      <Solid dx={-7} color="rgba(255,80,120,0.55)" />
      <Solid dx={7} color="rgba(63,212,245,0.75)" />
      <circle cx="200" cy="200" r="170" stroke="rgba(126,232,255,0.12)" strokeDasharray="2 8" fill="none" />
    </svg>
  );
}

export function HeroArt() {
  return (
    <div aria-hidden className="absolute inset-0">
      <div className="absolute inset-0 bg-[radial-gradient(ellipse_at_30%_30%,rgba(20,184,224,0.18),transparent_60%),radial-gradient(ellipse_at_80%_70%,rgba(139,92,246,0.18),transparent_55%)]" />
      <StereoMark className="absolute left-1/2 top-[38%] h-[420px] w-[420px] -translate-x-1/2 -translate-y-1/2" />
      <div className="absolute inset-x-0 bottom-0 h-2/3 bg-gradient-to-t from-ink-950 via-ink-950/70 to-transparent" />
    </div>
  );
}
