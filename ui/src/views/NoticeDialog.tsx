// Small modal notice. It takes the focus, keeps Tab inside itself while
// open, closes on Escape and gives the focus back to where it came from.

import { AlertTriangle } from "lucide-react";
import { useEffect, useRef, type MouseEvent } from "react";

const FOCUSABLE = "button:not([disabled]), [href], input:not([disabled]), [tabindex]:not([tabindex='-1'])";

export function NoticeDialog(props: { title: string; text: string; buttonLabel: string; onClose: () => void }) {
  const dialogRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    buttonRef.current?.focus();
    return () => {
      if (opener?.isConnected) opener.focus();
    };
  }, []);

  const onCloseRef = useRef(props.onClose);
  onCloseRef.current = props.onClose;

  // Listened for on the document: a click on the dimmed page around the
  // dialog leaves the focus outside it, where a handler on the dialog would
  // not hear the keys.
  useEffect(() => {
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        onCloseRef.current();
        return;
      }
      if (event.key !== "Tab") return;
      const focusable = [...(dialogRef.current?.querySelectorAll<HTMLElement>(FOCUSABLE) ?? [])];
      if (focusable.length === 0) return;
      const first = focusable[0];
      const last = focusable[focusable.length - 1];
      const active = document.activeElement;
      if (event.shiftKey && (active === first || !dialogRef.current?.contains(active))) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (active === last || !dialogRef.current?.contains(active))) {
        event.preventDefault();
        first.focus();
      }
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, []);

  // A press on the dimmed page keeps the focus where it is.
  const onBackdropMouseDown = (event: MouseEvent) => {
    if (!dialogRef.current?.contains(event.target as Node)) event.preventDefault();
  };

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 backdrop-blur-sm" onMouseDown={onBackdropMouseDown}>
      <div ref={dialogRef} role="alertdialog" aria-modal="true" aria-labelledby="notice-title" aria-describedby="notice-text" className="panel w-[420px] p-6">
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
          <button ref={buttonRef} type="button" data-testid="notice-confirm" className="btn-primary" onClick={props.onClose}>
            {props.buttonLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
