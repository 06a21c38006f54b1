// The picture of a command, from the one icon index; the fallback circle
// marks a command that has none yet.
import { commandIcon, FallbackIcon } from ".";

export function CommandIcon({ command, className = "h-4 w-4" }: { command: { id: string; icon?: string | undefined }; className?: string }) {
  const Icon = commandIcon(command) ?? FallbackIcon;
  return <Icon className={className} aria-hidden="true" />;
}
