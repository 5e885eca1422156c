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
}

export class RenderErrorBoundary extends Component<Props, State> {
  state: State = { failed: false, failedAt: null };

  static getDerivedStateFromError(): Partial<State> {
    return { failed: true };
  }

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    if (state.failed && state.failedAt !== null && state.failedAt !== props.resetKey) return { failed: false, failedAt: null };
    return null;
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error("[Page] A view failed to render:", error, info.componentStack);
    this.setState({ failedAt: this.props.resetKey });
    this.props.onError(error);
  }

  private readonly retry = () => {
    this.setState({ failed: false, failedAt: null });
    this.props.onRetry();
  };

  render(): ReactNode {
    return this.state.failed ? this.props.fallback(this.retry) : this.props.children;
  }
}
