// The "Recent Updates" area: news cards from the game site and the View All button.
import { SITE_URL } from './settings.js';
import { invoke } from './host-bridge.js';
import { errorMessage, logMessage } from './log.js';
import { cutText, escapeHtml, formatDate } from './text.js';

export const NEWS_URL = `${SITE_URL}/api/updates/latest`;
export const ALL_POSTS_URL = `${SITE_URL}/updates`;

function notice(text) {
  return `<p style="text-align: center; color: var(--text-muted); padding: 20px;">${escapeHtml(text)}</p>`;
}

function updateCard(post) {
  return `<div class="update-card" data-slug="${escapeHtml(post.slug)}" role="link" tabindex="0">
    <div class="update-info">
      <h4>${escapeHtml(post.title)}</h4>
      <p class="update-date">${escapeHtml(formatDate(post.date))}</p>
    </div>
  </div>`;
}

/** A post the page can show: an object with a numeric id and text title, slug and date. */
function isPost(item) {
  return (
    item !== null &&
    typeof item === 'object' &&
    !Array.isArray(item) &&
    typeof item.id === 'number' &&
    typeof item.title === 'string' &&
    typeof item.slug === 'string' &&
    typeof item.date === 'string'
  );
}

/** The posts of `updates` that can be shown, in order; each item skipped gets a log line. */
async function showablePosts(updates) {
  const posts = [];
  for (const [index, item] of updates.entries()) {
    if (isPost(item)) posts.push(item);
    else await logMessage(`Skipping update ${index + 1}: not a post with id, title, slug and date`);
  }
  return posts;
}

async function fetchNews() {
  await logMessage('Fetching news through the launcher host (fetch_updates)...');
  const result = await invoke('fetch_updates');
  await logMessage(`fetch_updates result: ${cutText(String(JSON.stringify(result)), 500)}`);
  return result;
}

/** The three ERROR lines and the console line of a news fetch that failed. */
export async function reportFetchFailure(error) {
  await logMessage(`ERROR in fetch: ${errorMessage(error)}`, 'ERROR');
  await logMessage(`Error stack: ${error?.stack ?? '(no stack)'}`, 'ERROR');
  await logMessage(`Error type: ${error?.constructor?.name ?? typeof error}`, 'ERROR');
  console.error('Failed to fetch updates:', error);
}

/** Opens an address through the host: the system browser, or a new tab in preview. */
export async function openLink(url) {
  try {
    await invoke('open_url', { url });
    await logMessage(`Opened URL in system browser: ${url}`);
  } catch (error) {
    await logMessage(`Could not open ${url}: ${errorMessage(error)}`, 'ERROR');
  }
}

function onCardActivated(card) {
  const url = `${SITE_URL}/updates/${card.getAttribute('data-slug')}`;
  logMessage(`Update card clicked: ${url}`).then(() => openLink(url));
}

function activateOnKeyboard(element, handler) {
  element.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      handler();
    }
  });
}

export async function fetchRecentUpdates() {
  const container = document.querySelector('.update-cards');
  const viewAllButton = document.querySelector('.view-all-btn');
  await logMessage('Starting fetchRecentUpdates()');
  await logMessage(`Fetching from: ${NEWS_URL}`);

  let data;
  try {
    data = await fetchNews();
    await logMessage(`Successfully got data. Updates count: ${Array.isArray(data?.updates) ? data.updates.length : 0}`);
  } catch (error) {
    await reportFetchFailure(error);
    await logMessage('Displaying error message in UI', 'ERROR');
    container.innerHTML = notice('Failed to load updates');
    return;
  }

  const posts = data?.success === true && Array.isArray(data.updates) ? await showablePosts(data.updates) : [];
  if (posts.length > 0) {
    await logMessage(`Rendering ${posts.length} update cards`);
    container.innerHTML = posts.map(updateCard).join('');
    for (const card of container.querySelectorAll('.update-card')) {
      card.addEventListener('click', () => onCardActivated(card));
      activateOnKeyboard(card, () => onCardActivated(card));
    }
    await logMessage('Update cards rendered successfully');
  } else {
    await logMessage('No updates available or invalid data structure');
    container.innerHTML = notice('No updates available');
  }

  if (viewAllButton) {
    await logMessage('Setting up View All button');
    viewAllButton.addEventListener('click', () => {
      logMessage(`View All button clicked: ${ALL_POSTS_URL}`).then(() => openLink(ALL_POSTS_URL));
    });
  }
  await logMessage('fetchRecentUpdates() completed');
}
