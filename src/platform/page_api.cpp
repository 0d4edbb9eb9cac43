#include "platform/page_api.hpp"

namespace corvantel::platform {

std::string page_api_script() {
  // The answer body is always JSON: the value, or the error text as a JSON string. A network
  // failure (the shell gone, a refused CORS read) rejects with its message as text too.
  return R"JS((() => {
  if (window.corvantelShell) return;
  const invoke = (command, args) =>
    fetch('ipc://localhost/' + encodeURIComponent(String(command)), {
      method: 'POST',
      mode: 'cors',
      cache: 'no-store',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(args === undefined ? {} : args),
    }).then(
      (response) => response.text().then((text) => {
        let value = null;
        try { value = text ? JSON.parse(text) : null; } catch (e) { value = text; }
        if (response.ok) return value;
        throw typeof value === 'string' ? value : String(value);
      }),
      (error) => { throw String(error && error.message ? error.message : error); });
  Object.defineProperty(window, 'corvantelShell', {
    value: Object.freeze({ invoke }), writable: false, configurable: false, enumerable: false,
  });
})();)JS";
}

std::string drag_region_script() {
  return std::string(R"JS((() => {
  const ATTR = ')JS") + kDragRegionAttribute + R"JS(';
  const ROLES = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option']);
  const clickable = (el) =>
    el.matches('a[href], button, input, select, textarea, label, summary') ||
    el.isContentEditable ||
    (el.hasAttribute('tabindex') && el.getAttribute('tabindex').trim() !== '-1') ||
    ROLES.has((el.getAttribute('role') || '').trim().toLowerCase());
  const inDragRegion = (target) => {
    for (let el = target; el && el.nodeType === 1; el = el.parentElement) {
      if (el.hasAttribute(ATTR)) {
        const value = el.getAttribute(ATTR);
        if (value === 'false') return false;
        if (value === 'deep') return true;
        if (value === '' || value === 'true') return el === target;
        continue;
      }
      if (clickable(el)) return false;
    }
    return false;
  };
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    if (!(event.target instanceof Element) || !inDragRegion(event.target)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const command = event.detail === 1 ? 'plugin:window|start_dragging' : 'plugin:window|internal_toggle_maximize';
    if (window.corvantelShell) window.corvantelShell.invoke(command, {}).catch(() => {});
  }, true);
})();)JS";
}

}  // namespace corvantel::platform
