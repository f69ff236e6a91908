// The screen reader's view of the controls: a visually hidden list of buttons beside the live
// region, one per control a tap can reach on the screen in front, each named by its caption in
// the player's language. Activating one taps that control in the game.
'use strict';
(function () {
  const list = document.createElement('div');
  list.id = 'controls';
  list.setAttribute('role', 'group');
  list.style.cssText = 'position:fixed;width:1px;height:1px;overflow:hidden;clip-path:inset(50%);white-space:nowrap';
  document.body.appendChild(list);
  let shown = '';
  function follow() {
    if (typeof Module === 'undefined' || !Module.ccall || !Module._emblem_page_controls) return;
    const names = String(Module.ccall('emblem_page_controls', 'string', [], []));
    if (names === shown) return;
    shown = names;
    // The focused control keeps its place when the list changes around it.
    const focused = list.contains(document.activeElement) ? document.activeElement.textContent : null;
    list.replaceChildren();
    names.split('\n').forEach(function (name, index) {
      if (!name) return;
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = name;
      button.setAttribute('aria-label', name);
      button.addEventListener('click', function () {
        if (Module._emblem_page_tap) Module._emblem_page_tap(index);
        follow();
      });
      list.appendChild(button);
      if (name === focused) button.focus({ preventScroll: true });
    });
  }
  setInterval(follow, 400);
})();
