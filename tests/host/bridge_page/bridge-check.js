// Drives the host bridge through every kind of answer and reports what it saw.
const results = { presentBeforePageScript: window.bridgeBeforePageScript };

const outcome = (promise) =>
  promise.then(
    (value) => ({ resolved: value }),
    (error) => ({ rejected: error, type: typeof error }),
  );
const unsettledAfter = (promise, ms) =>
  Promise.race([promise.then(() => "settled", () => "settled"), new Promise((r) => setTimeout(() => r("unsettled"), ms))]);

const record = await hostBridge.invoke("echo_record", { ignored: true });
results.recordKeys = Object.keys(record);
results.record = record;
results.unknown = await outcome(hostBridge.invoke("nope", {}));
results.missingKey = await outcome(hostBridge.invoke("echo_text", {}));
results.wrongType = await outcome(hostBridge.invoke("echo_text", { text: 5 }));
results.failure = await outcome(hostBridge.invoke("fail", {}));

// A background answer comes after a later foreground one.
const settled = [];
const slow = hostBridge.invoke("slow_background", {}).then((v) => settled.push(v));
const fast = hostBridge.invoke("echo_text", { text: "fast" }).then((v) => settled.push(v));
await Promise.all([slow, fast]);
results.settleOrder = settled;

// Events arrive in the order sent, all before the command's answer.
const ticks = [];
await hostBridge.listen("tick", (event) => ticks.push(event.payload));
await hostBridge.invoke("emit_ticks", { count: 200 }).then(() => ticks.push("answer"));
results.ticks = ticks;

// A call without the right key is dropped and never settles.
const channel = window.webkit.messageHandlers.velmorBridge;
const forged = channel.postMessage(JSON.stringify({ key: "00", kind: "invoke", command: "echo_text", args: { text: "x" } }));
const keyless = channel.postMessage(JSON.stringify({ kind: "invoke", command: "echo_text", args: { text: "x" } }));
results.forgedKey = await unsettledAfter(forged, 700);
results.missingBridgeKey = await unsettledAfter(keyless, 10);
// A malformed message with the right key is dropped too, and the host carries on.
const testKey = "0123456789abcdef0123456789abcdef";
const malformed = channel.postMessage(JSON.stringify({ key: testKey, kind: 5, command: ["x"] }));
results.malformed = await unsettledAfter(malformed, 10);

// Text cut inside an emoji carries a lone surrogate; the host reads it as U+FFFD.
results.loneSurrogate = await outcome(hostBridge.invoke("echo_text", { text: "cut \ud83d" }));
// Arguments nested too deep for the host still get an answer: the argument error.
const deep = "[".repeat(500000) + "]".repeat(500000);
const deepCall = { key: testKey, kind: "invoke", command: "echo_text", args: deep };
results.deepArguments = JSON.parse(await channel.postMessage(JSON.stringify(deepCall)));
// A message that is itself nested too deep is no call: dropped, and the host carries on.
const deepMessage = channel.postMessage(`{"key":"${testKey}","kind":"invoke","command":"echo_text","args":${deep}}`);
results.deepMessage = await unsettledAfter(deepMessage, 10);

const served = await fetch("/index.html");
results.servedStatus = served.status;
results.policy = served.headers.get("content-security-policy");
results.missingStatus = (await fetch("/nothing-here.js")).status;
results.inlineScript = typeof window.inlineScriptRan;
results.newWindow = window.open("https://example.com/") === null ? "refused" : "opened";

await hostBridge.invoke("report", { results });
