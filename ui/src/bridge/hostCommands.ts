// Every command the page sends to the host, with its fields in the order the
// host's reader expects them on the wire.

import type { Lang } from "../i18n/language";

export type HostCommand =
  | { cmd: "startEnvironmentCheck" }
  | { cmd: "launchEngine" }
  | { cmd: "applyEngineUpdate" }
  | {
      cmd: "startUpdate";
      downloadUrl: string;
      version: string;
      uncompressedSizeBytes: number;
      checksumSha256: string;
      isDelta: boolean;
      gpuVariant: string | undefined;
    }
  | { cmd: "startLauncherUpdate"; downloadUrl: string; version: string; uncompressedSizeBytes: number; checksumSha256: string }
  | { cmd: "minimizeLauncher" }
  | { cmd: "closeLauncher" }
  | { cmd: "startDrag" }
  | { cmd: "setLanguage"; lang: Lang }
  | { cmd: "logoutSubmit" }
  | { cmd: "sendVerificationCode"; type: string; target: string }
  | { cmd: "resetPassword"; type: string; target: string; code: string; newPassword: string | undefined };

export type CommandName = HostCommand["cmd"];

export type CommandFields<C extends CommandName> = Omit<Extract<HostCommand, { cmd: C }>, "cmd">;

// Commands without fields may leave the argument out.
export type CommandFieldsArg<C extends CommandName> = keyof CommandFields<C> extends never ? [fields?: CommandFields<C>] : [fields: CommandFields<C>];
