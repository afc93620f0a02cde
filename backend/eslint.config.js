// eslint for the local back-end: the shared rules under Node.
// Run from the repository root: tools/lint/node_modules/.bin/eslint backend (scripts/test.d/25-web-lint does).
import { baseConfig, globals } from '../tools/lint/eslint.base.js';

export default [...baseConfig, { languageOptions: { globals: { ...globals.node } } }];
