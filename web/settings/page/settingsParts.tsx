// Pieces of the settings tabs that belong to the page areas above this folder (the till's folder
// browser, its stock-link removal and its promo readers). The routed settings page hands them in; a tab
// whose piece is missing shows the rest of its section without it.
import { createContext, useContext, type ComponentType } from "react";
import type { ServiceNode } from "../serviceTree";

/** A place in the service tree: a folder or item, or the top level (`id` null). */
export interface ServiceChoice {
  id: string | null;
  name: string;
  type: "folder" | "item" | "top";
}

export interface ServiceBrowserProps {
  services: ServiceNode[];
  title: string;
  shopId: string;
  allowItems?: boolean;
  allowTopLevel?: boolean;
  disabledIds?: string[];
  excludeSubtreeId?: string | null;
  onSelect: (choice: ServiceChoice) => void;
  onClose: () => void;
  onFolderCreated?: (folder: ServiceNode) => void;
}

export interface PromoNormalisers {
  /** The stored checkout presets as the till reads them. */
  presets: (raw: unknown) => Record<string, unknown>[];
  /** The stored automatic rules as the till reads them. */
  rules: (raw: unknown) => Record<string, unknown>[];
  /** The first built-in preset, copied by "Add preset". */
  firstBuiltInPreset: () => Record<string, unknown>;
}

export interface SettingsParts {
  ServiceBrowser?: ComponentType<ServiceBrowserProps>;
  /** Removes every stock link of a till service (here and on the back-end). */
  removeServiceLinks?: (shopId: string, serviceId: string) => Promise<void>;
  promo?: PromoNormalisers;
}

export const SettingsPartsContext = createContext<SettingsParts>({});

export function useSettingsParts(): SettingsParts {
  return useContext(SettingsPartsContext);
}
