import { createElement } from "react";
import { renderToString } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { AppContext, useAppContext, type AppContextValue } from "./appContext";

function Probe() {
  return createElement("span", null, useAppContext().lang);
}

describe("useAppContext", () => {
  it("fails outside the provider with a clear message", () => {
    expect(() => renderToString(createElement(Probe))).toThrow("useAppContext must be used within AppProvider");
  });

  it("returns the provided value inside it", () => {
    const value = { lang: "zh" } as AppContextValue;
    expect(renderToString(createElement(AppContext.Provider, { value }, createElement(Probe)))).toBe("<span>zh</span>");
  });
});
