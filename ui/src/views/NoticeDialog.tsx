// Small modal notice; focus moves to its button and Escape closes it.

import { AlertTriangle } from "lucide-react";
import { useEffect, useRef } from "react";

export function NoticeDialog(props: { title: string; text: string; buttonLabel: string; onClose: () => void }) {
  const buttonRef = useRef<HTMLButtonElement>(null);
  useEffect(() => buttonRef.current?.focus(), []);
  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 backdrop-blur-sm"
      onKeyDown={(event) => event.key === "Escape" && props.onClose()}
    >
      <div role="alertdialog" aria-modal="true" aria-labelledby="notice-title" aria-describedby="notice-text" className="panel w-[420px] p-6">
        <div className="flex items-center gap-3">
          <span className="flex h-10 w-10 items-center justify-center rounded-full bg-amber-400/15 text-amber-300">
            <AlertTriangle size={20} aria-hidden />
          </span>
          <h2 id="notice-title" className="font-display text-lg font-bold text-white">
            {props.title}
          </h2>
        </div>
        <p id="notice-text" className="mt-4 text-sm leading-relaxed text-slate-300">
          {props.text}
        </p>
        <div className="mt-6 flex justify-end">
          <button ref={buttonRef} type="button" className="btn-primary" onClick={props.onClose}>
            {props.buttonLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
