// The "Recent Updates" area: news cards from the game site and the View All button.
import { SITE_URL } from './settings.js';
import { cutText, errorMessage, escapeHtml, formatDate, invoke, logMessage } from './helpers.js';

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

  if (data?.success === true && Array.isArray(data.updates) && data.updates.length > 0) {
    await logMessage(`Rendering ${data.updates.length} update cards`);
    container.innerHTML = data.updates.map(updateCard).join('');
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
