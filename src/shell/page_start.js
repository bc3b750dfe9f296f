// Runs in each window's top frame before the page's own scripts. The host
// calls this function with the window's label, whether start-up is traced,
// and the theme the page is about to apply ("light", "dark" or "").
(function (label, startupTrace, theme) {
  var own = { label: label, osType: 'linux' };
  if (startupTrace) own.startupTrace = true;
  window.__PELURA__ = Object.assign(window.__PELURA__ || {}, own);
  // Set before the page's style sheet first paints, so a light page never
  // shows the dark default on the way.
  if (theme === 'light' || theme === 'dark') {
    var root = document.documentElement;
    if (root) {
      root.setAttribute('data-theme', theme);
      root.style.colorScheme = theme;
    }
  }
})
