// An element that carries the drag attribute moves the window; a double click on it toggles
// maximise. Only the element itself counts, so controls inside a region stay usable.
function installDragRegions(callBuiltIn) {
  document.addEventListener('mousedown', function (event) {
    var target = event.target;
    if (!target || typeof target.hasAttribute !== 'function') return;
    if (!target.hasAttribute(@DRAG_REGION_ATTRIBUTE@)) return;
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    // No text cursor or selection while the window moves.
    event.preventDefault();
    event.stopImmediatePropagation();
    var type = event.detail === 2 ? '__toggleMaximize' : 'startDragging';
    ignoreAnswer(callBuiltIn('Window', { cmd: 'manage', data: { cmd: { type: type } } }));
  });
}
