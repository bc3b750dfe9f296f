import { isHostError } from './errorKinds'

/** Whether a host error text says access was refused. */
export function isPermissionError(text: string | null | undefined): boolean {
  return isHostError('permission_denied', text)
}
