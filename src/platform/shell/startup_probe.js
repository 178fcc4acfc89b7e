// The start-up benchmark's question to the page, run as the body of an async
// function. It answers null until the root holds content and two frames have
// been drawn since; then, as JSON text, the page's time origin and its own
// milestones in milliseconds of its clock.
return await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => {
  if (!document.querySelector('#root *')) return r(null);
  const nav = performance.getEntriesByType('navigation')[0] || {};
  const mark = n => (performance.getEntriesByName(n)[0] || {}).startTime;
  r(JSON.stringify({origin: performance.timeOrigin, phases: [
    ['page-response', nav.responseEnd], ['script-start', mark('tessavolta-script-start')],
    ['script-run', mark('tessavolta-script-run')], ['root-rendered', mark('tessavolta-root-rendered')],
    ['page-painted', performance.now()]]}));
})));
