// eslint for the local back-end: the shared rules under Node.
// Run through scripts/lint (or scripts/test.d/25-web-lint).
import { baseConfig, globals } from '../tools/lint/eslint.base.js';

export default [...baseConfig, { languageOptions: { globals: { ...globals.node } } }];
