// Links to web, mail and telephone addresses that ask for a new window open in the user's own
// programs; a second web view would have none of the application around it.
function installLinkHandling(callBuiltIn) {
  // Schemes in any letter case, as the shell compares them; /i without /u folds ASCII letters only.
  var opened = /^(?:https?:\/\/|mailto:|tel:)/i;

  function opensOutside(anchor) {
    var address = anchor.href;
    if (typeof address !== 'string') return false;
    if (!opened.test(address)) return false;
    if (anchor.hasAttribute('target')) return anchor.getAttribute('target') === '_blank';
    var base = document.head ? document.head.querySelector('base') : null;
    return base !== null && base.getAttribute('target') === '_blank';
  }

  function onClick(event) {
    var element = event.target;
    while (element && element.localName !== 'a') element = element.parentElement;
    // Only the nearest anchor decides; one further up is left to the web view.
    if (!element || !opensOutside(element)) return;
    ignoreAnswer(callBuiltIn('Shell', { cmd: 'open', path: element.href }));
    event.preventDefault();
  }

  function attach() {
    if (document.body) document.body.addEventListener('click', onClick);
  }

  if (document.readyState === 'interactive' || document.readyState === 'complete') attach();
  else window.addEventListener('DOMContentLoaded', attach, true);
}
