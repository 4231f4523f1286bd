window.bridgeBeforePageScript = typeof window.hostBridge;
