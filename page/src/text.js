// Texts shown in the page or sent to the host: escaping, news dates and cuts
// that keep surrogate pairs whole.

/**
 * The first `limit` UTF-16 units of a text, one fewer when the cut would fall
 * inside a surrogate pair: half an emoji is no text the host can read.
 */
export function cutText(text, limit) {
  if (text.length <= limit) return text;
  const last = text.charCodeAt(limit - 1);
  const splitsPair = limit > 0 && last >= 0xd800 && last <= 0xdbff;
  return text.slice(0, splitsPair ? limit - 1 : limit);
}

const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/** Escapes a text for use inside markup, in element content and attribute values. */
export function escapeHtml(text) {
  return String(text ?? '').replace(/[&<>"']/g, (char) => HTML_ESCAPES[char]);
}

/** A news date for display, such as "November 6, 2025", in the local time zone. */
export function formatDate(dateText) {
  return new Date(dateText).toLocaleDateString('en-US', { year: 'numeric', month: 'long', day: 'numeric' });
}
