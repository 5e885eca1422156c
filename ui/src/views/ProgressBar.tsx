export function ProgressBar({ percent, label }: { percent: number; label: string }) {
  const value = Math.max(0, Math.min(100, percent));
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(value)}
      className="relative h-2.5 w-full overflow-hidden rounded-full bg-white/[0.06] ring-1 ring-white/5"
    >
      <div
        className="progress-fill absolute inset-y-0 left-0 rounded-full bg-gradient-to-r from-accent-600 via-accent-400 to-accent-300 shadow-[0_0_16px_rgba(63,212,245,0.6)]"
        style={{ width: `${value}%` }}
      />
    </div>
  );
}
