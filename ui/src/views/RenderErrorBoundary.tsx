// Catches a view that fails to render. Without it React unmounts the whole
// page and leaves a borderless window with nothing to close it by; the title
// bar sits outside this boundary, so dragging, minimising, closing and the
// language switch keep working. The failure is handed to the flow, which
// shows the error view; should that fail too, a plain panel with a retry
// stands in.

import { Component, type ErrorInfo, type ReactNode } from "react";

interface Props {
  // Changes when the flow shows another view; the boundary then tries again.
  resetKey: string;
  onError: (error: unknown) => void;
  fallback: (retry: () => void) => ReactNode;
  onRetry: () => void;
  children: ReactNode;
}

interface State {
  failed: boolean;
  failedAt: string | null;
  // Counts the failures caught; the views sit in a box keyed by it.
  failures: number;
}

export class RenderErrorBoundary extends Component<Props, State> {
  state: State = { failed: false, failedAt: null, failures: 0 };

  static getDerivedStateFromError(): Partial<State> {
    return { failed: true };
  }

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    if (state.failed && state.failedAt !== null && state.failedAt !== props.resetKey) return { failed: false, failedAt: null };
    return null;
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("[Page] A view failed to render:", error, info.componentStack);
    this.setState((state) => ({ failedAt: this.props.resetKey, failures: state.failures + 1 }));
    this.props.onError(error);
  }

  private readonly retry = () => {
    this.setState({ failed: false, failedAt: null });
    this.props.onRetry();
  };

  render(): ReactNode {
    if (this.state.failed) return this.props.fallback(this.retry);
    // A view that throws half-way through an update can leave elements behind
    // that the renderer no longer tracks; a fresh box after each failure takes
    // them off the page with the box they were drawn into.
    return (
      <div key={this.state.failures} className="contents">
        {this.props.children}
      </div>
    );
  }
}
