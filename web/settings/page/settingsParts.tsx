// Pieces of the settings tabs that belong to the page areas above this folder (the photo uploader,
// the till's folder browser, the promo normalisers). The routed settings page hands them in; a tab
// whose piece is missing shows the rest of its section without it.
import { createContext, useContext, type ComponentType } from "react";
import type { ServiceNode } from "../serviceTree";

export interface LogoUploaderProps {
  shopId: string;
  /** Called with the stored logo's public address. */
  onUploaded: (url: string) => void;
  /** Called when the logo waits on this device to be uploaded later. */
  onQueued: () => void;
}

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
  LogoUploader?: ComponentType<LogoUploaderProps>;
  ServiceBrowser?: ComponentType<ServiceBrowserProps>;
  /** Removes every stock link of a till service (here and on the back-end). */
  removeServiceLinks?: (shopId: string, serviceId: string) => Promise<void>;
  promo?: PromoNormalisers;
}

export const SettingsPartsContext = createContext<SettingsParts>({});

export function useSettingsParts(): SettingsParts {
  return useContext(SettingsPartsContext);
}
