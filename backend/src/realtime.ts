// Placeholder hub until the realtime service lands: nobody listens, so nothing is captured.
import type { ChangeSink, RowChange } from './context.ts';

export class RealtimeHub implements ChangeSink {
  wanted(): boolean {
    return false;
  }
  publish(_changes: RowChange[]): void {}
}
