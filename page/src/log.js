// Log lines: printed on the console and appended by the host to the launcher
// log. formatLogLine defines a line's form; the host writes its own few lines
// the same way (services/launcher_log), and both are tested against
// tests/services/log_line_cases.json.
import { invoke } from './host-bridge.js';

/** "[" + UTC time in ISO 8601 with milliseconds + "] [" + level + "] " + message. */
export function formatLogLine(date, level, message) {
  return `[${date.toISOString()}] [${level}] ${message}`;
}

/**
 * Prints one log line and hands it to the host, which appends it to the
 * launcher log. The answer is not waited for: the bridge delivers calls in the
 * order they are made, so the line is written before any later call runs, and
 * a start-up that logs each step pays no round trip per line.
 */
export function logMessage(message, level = 'INFO') {
  const line = formatLogLine(new Date(), level, message);
  if (level === 'ERROR') console.error(line);
  else console.log(line);
  // Runs up to its first await at once, so the call is made before this returns.
  (async () => {
    try {
      await invoke('write_log', { message: line });
    } catch (error) {
      console.error('Failed to write log:', error);
    }
  })();
  return Promise.resolve();
}

/** The bare message of a failure, for log lines. */
export function errorMessage(error) {
  return error instanceof Error ? error.message : String(error);
}
