// The stored transaction row as receipts and refunds read it: any of its columns, with its id and kind.
import type { Tables } from "../data/storage";

export type TransactionRow = Partial<Tables<"transactions">> & Pick<Tables<"transactions">, "id" | "type">;
