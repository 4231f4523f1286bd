import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, it } from 'node:test';
import { formatLogLine } from '../src/log.js';
import { describeError } from '../src/status.js';
import { cutText, escapeHtml, formatDate } from '../src/text.js';

describe('escapeHtml', () => {
  const cases = [
    { input: 'plain name', expected: 'plain name' },
    { input: `a&b<c>d"e'f`, expected: 'a&amp;b&lt;c&gt;d&quot;e&#39;f' },
    { input: '<img src=x onerror=alert(1)>', expected: '&lt;img src=x onerror=alert(1)&gt;' },
    { input: '&amp;', expected: '&amp;amp;' },
    { input: 'Ünïcödé ✕', expected: 'Ünïcödé ✕' },
    { input: 1730000000000, expected: '1730000000000' },
    { input: '', expected: '' },
  ];
  for (const { input, expected } of cases) {
    it(`escapes ${JSON.stringify(input)}`, () => assert.equal(escapeHtml(input), expected));
  }
});

describe('formatDate', () => {
  const cases = [
    { tz: 'UTC', date: '2025-11-06T11:34:32+00:00', expected: 'November 6, 2025' },
    { tz: 'UTC', date: '2025-11-05T23:21:24+00:00', expected: 'November 5, 2025' },
    // Shortly before midnight UTC is already the next day east of Greenwich.
    { tz: 'Asia/Tokyo', date: '2025-11-05T23:21:24+00:00', expected: 'November 6, 2025' },
    // Shortly after midnight UTC is still the previous day in the Americas.
    { tz: 'America/New_York', date: '2025-11-06T00:30:00+00:00', expected: 'November 5, 2025' },
    { tz: 'UTC', date: '2025-01-09T08:00:00+02:00', expected: 'January 9, 2025' },
    { tz: 'UTC', date: 'not a date', expected: 'Invalid Date' },
  ];
  for (const { tz, date, expected } of cases) {
    it(`shows ${date} in ${tz} as ${expected}`, () => {
      const previous = process.env.TZ;
      process.env.TZ = tz;
      try {
        assert.equal(formatDate(date), expected);
      } finally {
        process.env.TZ = previous;
      }
    });
  }
});

describe('log lines and error texts', () => {
  it('composes a log line from the UTC time with milliseconds, the level and the message', () => {
    // The host's own lines are tested against the same cases.
    const file = new URL('../../tests/services/log_line_cases.json', import.meta.url);
    const { cases } = JSON.parse(readFileSync(file, 'utf8'));
    assert.ok(cases.length > 0);
    for (const { time, level, message, line } of cases) {
      assert.equal(formatLogLine(new Date(time), level, message), line);
    }
  });

  it('shows a host error text unchanged and an error object as its type and message', () => {
    assert.equal(describeError('Client JAR not found'), 'Client JAR not found');
    assert.equal(describeError(new TypeError('bad value')), 'TypeError: bad value');
    assert.equal(describeError(new Error('Stored password lacks the Salted__ marker')), 'Error: Stored password lacks the Salted__ marker');
  });
});

describe('cutText', () => {
  const cases = [
    { text: 'short', limit: 500, expected: 'short' },
    { text: 'abcdef', limit: 3, expected: 'abc' },
    { text: 'ab\u{1F600}cd', limit: 3, expected: 'ab' },
    { text: 'ab\u{1F600}cd', limit: 4, expected: 'ab\u{1F600}' },
    { text: '\u{1F600}', limit: 1, expected: '' },
    { text: 'é✕x', limit: 2, expected: 'é✕' },
  ];
  for (const { text, limit, expected } of cases) {
    it(`keeps ${JSON.stringify(expected)} of ${JSON.stringify(text)} at ${limit} units, never half a pair`, () => {
      const cut = cutText(text, limit);
      assert.equal(cut, expected);
      assert.ok(cut.isWellFormed());
    });
  }
});
