// Checks the command bridge from the placeholder page.
const output = document.getElementById("output");
const show = (label, value) => { output.textContent += label + ": " + JSON.stringify(value) + "\n"; };
const bridge = window.hostBridge;
document.getElementById("minimize").onclick = () => bridge.getCurrentWindow().minimize();
document.getElementById("close").onclick = () => bridge.getCurrentWindow().close();
document.getElementById("check").onclick = async () => {
  for (const command of ["get_config", "check_for_updates"]) {
    try { show(command, await bridge.invoke(command, {})); } catch (error) { show(command + " rejected", error); }
  }
};
