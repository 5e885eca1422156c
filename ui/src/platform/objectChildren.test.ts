import { createElement, Fragment } from "react";
import { renderToString } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { OBJECT_CHILD_ERROR, refuseObjectChildren } from "./objectChildren";

refuseObjectChildren();

const bad = { name: "RTX" } as unknown as string;

describe("object children", () => {
  it.each([
    ["an element's only child", () => createElement("span", null, bad)],
    ["one of an element's children", () => createElement("p", null, "GPU: ", bad)],
    ["a child inside a nested list", () => createElement("ul", null, [["a", [bad]]])],
    ["a fragment's child", () => createElement(Fragment, null, bad)],
  ])("are refused as %s", (_name, make) => {
    expect(make).toThrow(OBJECT_CHILD_ERROR);
  });

  it("leave text, numbers, elements, lists and empty values alone", () => {
    const element = createElement("div", null, "a", 1, null, undefined, false, [createElement("b", { key: "b" }, "x")], createElement(Fragment, null, "y"));
    expect(renderToString(element)).toBe("<div>a1<b>x</b>y</div>");
  });

  it("may still be handed to a component that does not draw them", () => {
    const Named = ({ children }: { children: { name: string } }) => createElement("i", null, children.name);
    expect(renderToString(createElement(Named, { children: { name: "RTX" } }))).toBe("<i>RTX</i>");
  });
});
