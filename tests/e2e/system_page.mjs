// The launcher's page as a user sees it, through WebDriver's element commands: views, inputs and
// buttons found by CSS selector.
import { waitFor } from './harness.mjs';

// WebDriver's key for an element reference in its answers.
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export class Page {
  constructor(session) {
    this.session = session;
  }

  route(suffix) { return `/session/${this.session.id}${suffix}`; }

  async find(selector, timeoutMs = 10000) {
    const found = await waitFor(`element ${selector}`, async () => {
      try {
        return await this.session.request('POST', this.route('/element'),
                                          { using: 'css selector', value: selector });
      } catch {
        return null;  // not there yet
      }
    }, timeoutMs, 100);
    return found[ELEMENT_KEY];
  }

  // Types like a user: focus, then key events, so the page's own handlers see the text.
  async type(selector, text) {
    const element = await this.find(selector);
    await this.session.request('POST', this.route(`/element/${element}/value`), { text });
  }

  async clear(selector) {
    const element = await this.find(selector);
    await this.session.request('POST', this.route(`/element/${element}/clear`), {});
  }

  async text(selector, timeoutMs = 10000) {
    const element = await this.find(selector, timeoutMs);
    return this.session.request('GET', this.route(`/element/${element}/text`));
  }

  // The text once the user can read it: an element that fades in has none to WebDriver while it
  // is still transparent.
  async shownText(selector, timeoutMs = 10000) {
    const element = await this.find(selector, timeoutMs);
    return waitFor(`text of ${selector} shown`, async () =>
      this.session.request('GET', this.route(`/element/${element}/text`)), timeoutMs, 100);
  }

  async click(selector) {
    const element = await this.find(selector);
    await waitFor(`${selector} enabled`, async () =>
      this.session.request('GET', this.route(`/element/${element}/enabled`)), 10000, 100);
    await this.session.request('POST', this.route(`/element/${element}/click`), {});
  }

  // The shown view's name with its visible text, e.g. { view: 'update', text: '...' }.
  current() {
    return this.session.execute(`
      const section = document.querySelector('[data-view]');
      return section ? { view: section.dataset.view, screen: section.dataset.screen || '',
                         text: section.innerText } : { view: '', screen: '', text: '' };`);
  }

  // Waits for a view; the error view, or an update that failed, ends the wait at once with what
  // the page says.
  async waitForView(name, timeoutMs) {
    let last = null;
    try {
      return await waitFor(`view ${name}`, async () => {
        last = await this.current();
        if (last.view === name) return last;
        if (last.view === 'error' || (last.view === 'update' && last.screen === 'error')) {
          throw new Error(`the page shows ${last.view}/${last.screen} instead of ${name}: ${last.text}`);
        }
        return null;
      }, timeoutMs, 200);
    } catch (error) {
      if (last && !error.message.includes('instead of')) {
        error.message += ` (last shown: ${last.view}/${last.screen}: ${last.text})`;
      }
      throw error;
    }
  }
}
