import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Browser, Page } from "playwright-core";
import { advanceClock, launchBrowser, openLauncher, release } from "./harness";

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

// Counts animation-frame callbacks the page asks for: an idle page that animates only on the
// compositor asks for none.
async function countFrameRequests(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const w = window as unknown as { __frameRequests: number };
    w.__frameRequests = 0;
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => {
      w.__frameRequests++;
      return request(callback);
    };
  });
}

interface RunningAnimation {
  properties: string[];
  infinite: boolean;
  playState: string;
  filter: string;
}

function runningAnimations(page: Page): Promise<RunningAnimation[]> {
  return page.evaluate(() =>
    document.getAnimations().map((animation) => {
      const effect = animation.effect as KeyframeEffect;
      const properties = new Set<string>();
      for (const frame of effect.getKeyframes()) {
        for (const key of Object.keys(frame)) if (!["offset", "computedOffset", "easing", "composite"].includes(key)) properties.add(key);
      }
      const target = effect.target as Element | null;
      return {
        properties: [...properties],
        infinite: effect.getTiming().iterations === Infinity,
        playState: animation.playState,
        filter: target ? getComputedStyle(target).filter : "none",
      };
    }),
  );
}

const idleFrameRequests = async (page: Page, ms: number) => {
  await page.evaluate(() => ((window as unknown as { __frameRequests: number }).__frameRequests = 0));
  await page.waitForTimeout(ms);
  return page.evaluate(() => (window as unknown as { __frameRequests: number }).__frameRequests);
};

const VIEWS = [
  { view: "auth", signedIn: false, releases: [] as Record<string, unknown>[] },
  { view: "launch", signedIn: true, releases: [release({ version: "1.1.0" })] },
  { view: "update", signedIn: true, releases: [release({ version: "1.2.0", isMandatory: true })] },
];

async function openView(view: string, signedIn: boolean, releases: Record<string, unknown>[], reducedMotion: "reduce" | "no-preference") {
  const opened = await openLauncher(browser, {
    lang: "en",
    signedIn,
    beforeLoad: async (page) => {
      await countFrameRequests(page);
      await page.emulateMedia({ reducedMotion });
    },
  });
  opened.service.releases = releases;
  await opened.page.locator(`[data-view=${view}]`).waitFor();
  // Entrances are over well within this.
  await opened.page.waitForTimeout(800);
  return opened;
}

describe("an idle page", () => {
  it.each(VIEWS)("$view view: moves only transform and opacity, and asks for no frames", async ({ view, signedIn, releases }) => {
    const { page, errors } = await openView(view, signedIn, releases, "no-preference");
    const animations = await runningAnimations(page);
    expect(animations.filter((a) => a.infinite && a.playState === "running").length).toBeGreaterThanOrEqual(2);
    for (const animation of animations) {
      expect(animation.properties.every((p) => p === "transform" || p === "opacity"), animation.properties.join()).toBe(true);
      expect(animation.filter).toBe("none");
    }
    expect(await idleFrameRequests(page, 1000)).toBe(0);
    expect(errors).toEqual([]);
  });

  it.each(VIEWS)("$view view: nothing keeps moving under reduced motion", async ({ view, signedIn, releases }) => {
    const { page } = await openView(view, signedIn, releases, "reduce");
    expect((await runningAnimations(page)).filter((a) => a.infinite)).toEqual([]);
    expect(await idleFrameRequests(page, 1000)).toBe(0);
  });

  it.each([
    {
      how: "loses the focus",
      leave: () => {
        document.hasFocus = () => false;
        window.dispatchEvent(new Event("blur"));
      },
      come_back: () => {
        document.hasFocus = () => true;
        window.dispatchEvent(new Event("focus"));
      },
    },
    {
      how: "is hidden or minimised",
      leave: () => {
        Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
        document.dispatchEvent(new Event("visibilitychange"));
      },
      come_back: () => {
        Object.defineProperty(document, "hidden", { configurable: true, get: () => false });
        document.dispatchEvent(new Event("visibilitychange"));
      },
    },
  ])("pauses every endless animation while the window $how", async ({ leave, come_back }) => {
    const { page } = await openView("auth", false, [], "no-preference");
    const endless = async () => (await runningAnimations(page)).filter((a) => a.infinite).map((a) => a.playState);

    await page.evaluate(leave);
    const paused = await endless();
    expect(paused.length).toBeGreaterThanOrEqual(2);
    expect(paused.every((state) => state === "paused")).toBe(true);

    await page.evaluate(come_back);
    expect((await endless()).every((state) => state === "running")).toBe(true);
  });

  it("comes to rest after a quiet spell on the page's clock, and moves again on input", async () => {
    const opened = await openLauncher(browser, {
      lang: "en",
      heldClock: true,
      beforeLoad: (page) => page.emulateMedia({ reducedMotion: "no-preference" }),
    });
    const { page } = opened;
    await page.locator("[data-view=auth]").waitFor();
    const ambient = () => page.evaluate(() => document.documentElement.dataset.ambient ?? "running");
    const endless = async () => (await runningAnimations(page)).filter((a) => a.infinite).map((a) => a.playState);
    expect(await ambient()).toBe("running");

    await advanceClock(page, 12_500);
    expect(await ambient()).toBe("paused");
    expect((await endless()).every((state) => state === "paused")).toBe(true);

    await page.mouse.move(300, 300);
    await page.mouse.move(320, 310);
    await expect.poll(ambient).toBe("running");
    expect((await endless()).every((state) => state === "running")).toBe(true);
  });

  it("stops and starts the endless animations when reduced motion is turned on and off while the page is open", async () => {
    const { page } = await openView("auth", false, [], "no-preference");
    const endless = async () => (await runningAnimations(page)).filter((a) => a.infinite).length;
    expect(await endless()).toBeGreaterThanOrEqual(2);
    await page.emulateMedia({ reducedMotion: "reduce" });
    await expect.poll(endless).toBe(0);
    await page.emulateMedia({ reducedMotion: "no-preference" });
    await expect.poll(endless).toBeGreaterThanOrEqual(2);
  });
});
