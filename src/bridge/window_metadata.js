// The labels of the run's windows and of the window that holds this document.
Object.defineProperty(window, '__KESTROVA_METADATA__', { value: @METADATA@ });
