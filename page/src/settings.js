// Build-time settings. The build replaces each `process.env.VELMOR_*` read with
// the value given when the page was built; under Node (tests) they come from
// the environment of the test process.

/** Origin of the game web site: news feed, post pages. */
export const SITE_URL = process.env.VELMOR_SITE_URL;

/** Passphrase from which stored character passwords are encrypted. */
export const CREDENTIAL_PASSPHRASE = process.env.VELMOR_CREDENTIAL_PASSPHRASE;
